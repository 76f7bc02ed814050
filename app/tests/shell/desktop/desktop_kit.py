"""What the Python desktop tests share: a stand-in tray host, the way to the
indicator's menu, and bounded waits.

The host is a StatusNotifierWatcher on the session bus: the app-indicator
library registers its item with it, and a test reads and clicks the item's
dbusmenu as a panel would.
"""

import os
import time

import dbus
import dbus.service
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    """The smallest watcher the indicator library accepts: a host is always
    registered, and every item is remembered as (bus name, object path)."""

    def __init__(self, bus):
        self.items = []
        super().__init__(dbus.service.BusName(WATCHER, bus), "/StatusNotifierWatcher")

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names either its object path (on the caller's connection)
        # or a bus name (at the usual path).
        path = service if service.startswith("/") else "/StatusNotifierItem"
        name = sender if service.startswith("/") else service
        self.items.append((name, path))
        self.StatusNotifierItemRegistered(name + path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([n + p for n, p in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }


def indicator_menu(bus, name, path):
    """The com.canonical.dbusmenu interface of the item at (name, path)."""
    item = bus.get_object(name, path)
    menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    return dbus.Interface(bus.get_object(name, menu_path), "com.canonical.dbusmenu")


def menu_item_id(layout, label):
    """The id of the row labelled `label` anywhere in a GetLayout tree, or None."""
    item_id, props, children = layout
    if str(props.get("label", "")) == label:
        return int(item_id)
    for child in children:
        found = menu_item_id(child, label)
        if found is not None:
            return found
    return None


def click(menu, item_id):
    """Clicks a row as a panel does."""
    menu.Event(item_id, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))


def spin_until(predicate, seconds):
    """Runs the default main loop context until `predicate` holds or time is
    up; for a test that runs no main loop of its own."""
    ctx = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while ctx.pending():
            ctx.iteration(False)
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return predicate()


def eventually(pred, limit):
    """Polls `pred` until it holds or `limit` seconds are up; for a test whose
    main loop runs on a thread of its own."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        value = pred()
        if value:
            return value
        time.sleep(0.2)
    return pred()


def record_mailto(top, env):
    """Makes the desktop's mail program, in the XDG folders of `env`, a script
    that writes the link it is handed to a file; returns that file's path
    (written whole, by a rename, so a reader never sees half a link)."""
    record = os.path.join(top, "mailto-called")
    handler = os.path.join(top, "record-mailto")
    with open(handler, "w") as f:
        f.write('#!/bin/sh\nprintf %%s "$1" > "%s.tmp" && mv "%s.tmp" "%s"\n' % ((record,) * 3))
    os.chmod(handler, 0o755)
    apps = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "record-mailto.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Record mailto\n"
                "Exec=%s %%u\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n" % handler)
    with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/mailto=record-mailto.desktop\n")
    return record
