"""What the Python desktop tests share: a stand-in tray host, the way to the
indicator's menu, and bounded waits.

The host is a StatusNotifierWatcher on the session bus: the app-indicator
library registers its item with it, and a test reads and clicks the item's
dbusmenu as a panel would.
"""

import ctypes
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
        self.bus = bus
        super().__init__(dbus.service.BusName(WATCHER, bus), "/StatusNotifierWatcher")

    def leave(self):
        """Gives the watcher's name up, as a panel that ends does."""
        self.remove_from_connection()
        self.bus.release_name(WATCHER)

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


class XDisplay:
    """The X server through libX11 alone (no X tools): the top-level windows
    by title, closing one as a window manager's close button does, and the
    system-tray selection that an XEmbed tray holds."""

    class _Attributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                    ("root", ctypes.c_ulong), ("klass", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                    ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                    ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                    ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                    ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                    ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                    ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

    class _ClientMessage(ctypes.Structure):
        # XClientMessageEvent, padded to the size of an XEvent.
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    _IS_VIEWABLE = 2
    _CLIENT_MESSAGE = 33

    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        vp, ul = ctypes.c_void_p, ctypes.c_ulong
        x.XOpenDisplay.restype = vp
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ul
        x.XDefaultRootWindow.argtypes = [vp]
        x.XInternAtom.restype = ul
        x.XInternAtom.argtypes = [vp, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [vp, ul, ctypes.POINTER(ul), ctypes.POINTER(ul),
                                 ctypes.POINTER(ctypes.POINTER(ul)), ctypes.POINTER(ctypes.c_uint)]
        x.XFetchName.argtypes = [vp, ul, ctypes.POINTER(ctypes.c_void_p)]
        x.XGetWindowAttributes.argtypes = [vp, ul, ctypes.POINTER(self._Attributes)]
        x.XSendEvent.argtypes = [vp, ul, ctypes.c_int, ctypes.c_long, ctypes.POINTER(self._ClientMessage)]
        x.XCreateSimpleWindow.restype = ul
        x.XCreateSimpleWindow.argtypes = [vp, ul, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                          ctypes.c_uint, ul, ul]
        x.XSetSelectionOwner.argtypes = [vp, ul, ul, ul]
        x.XDestroyWindow.argtypes = [vp, ul]
        x.XSync.argtypes = [vp, ctypes.c_int]
        x.XFree.argtypes = [vp]
        x.XDefaultScreen.argtypes = [vp]
        # Windows come and go while the tree is read: an error about one
        # that just went is no reason to end the test, as Xlib's default does.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, vp, vp)
        self._ignore_errors = handler(lambda display, event: 0)
        x.XSetErrorHandler.argtypes = [handler]
        x.XSetErrorHandler(self._ignore_errors)
        self.x = x
        self.dpy = x.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("cannot open the X display")
        self.root = x.XDefaultRootWindow(self.dpy)
        self.tray_owner = 0

    def _atom(self, name):
        return self.x.XInternAtom(self.dpy, name.encode(), 0)

    def _children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(kids), ctypes.byref(count)):
            return []
        found = [kids[i] for i in range(count.value)]
        if kids:
            self.x.XFree(kids)
        return found

    def _name(self, window):
        raw = ctypes.c_void_p()
        if not self.x.XFetchName(self.dpy, window, ctypes.byref(raw)) or not raw.value:
            return None
        name = ctypes.string_at(raw.value).decode(errors="replace")
        self.x.XFree(raw)
        return name

    def shown_windows(self, title):
        """The mapped windows titled `title`, anywhere under the root (a
        window manager's frames hold the clients)."""
        found, todo = [], [self.root]
        while todo:
            for window in self._children(todo.pop()):
                todo.append(window)
                if self._name(window) != title:
                    continue
                attrs = self._Attributes()
                if self.x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attrs)) and \
                        attrs.map_state == self._IS_VIEWABLE:
                    found.append(window)
        return found

    def close(self, window):
        """Asks the window's program to close it (WM_DELETE_WINDOW)."""
        event = self._ClientMessage(type=self._CLIENT_MESSAGE, window=window, format=32,
                                    message_type=self._atom("WM_PROTOCOLS"))
        event.data[0] = self._atom("WM_DELETE_WINDOW")
        self.x.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(event))
        self.x.XSync(self.dpy, 0)

    def hold_tray_selection(self, held):
        """Takes or gives up the system-tray selection of the default screen,
        as an XEmbed tray does when it starts or ends."""
        selection = self._atom("_NET_SYSTEM_TRAY_S%d" % self.x.XDefaultScreen(self.dpy))
        if held and not self.tray_owner:
            self.tray_owner = self.x.XCreateSimpleWindow(self.dpy, self.root, 0, 0, 1, 1, 0, 0, 0)
            self.x.XSetSelectionOwner(self.dpy, selection, self.tray_owner, 0)
        elif not held and self.tray_owner:
            self.x.XDestroyWindow(self.dpy, self.tray_owner)
            self.tray_owner = 0
        self.x.XSync(self.dpy, 0)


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
