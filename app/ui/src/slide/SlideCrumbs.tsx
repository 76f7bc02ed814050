// The zoom path over the slide's top left corner, shown while a zoom is set.
import { Name } from "../components/Name";
import type { UiStore, Zoom } from "../store/store";
import { categoryLabels } from "../vocab/labels";

export function SlideCrumbs({ zoom, from }: { zoom: Zoom; from: UiStore }) {
  const category = categoryLabels[zoom.category] ?? zoom.category;
  return (
    <nav className="crumbs" aria-label="Zoom level">
      <button type="button" onClick={() => from.setZoom(null)}>All</button>
      <span aria-hidden="true">›</span>
      {zoom.project !== undefined ? (
        <>
          <button type="button" onClick={() => from.setZoom({ category: zoom.category })}>{category}</button>
          <span aria-hidden="true">›</span>
          <span className="crumbs-here" aria-current="page"><Name text={zoom.project.replace(/\/+$/, "").split("/").pop() || zoom.project} /></span>
        </>
      ) : <span className="crumbs-here" aria-current="page">{category}</span>}
      <span className="crumbs-esc"><span className="kbd">Esc</span> zoom out</span>
    </nav>
  );
}
