// Whether the system asks for reduced motion, followed while the page is open.
import { useEffect, useState } from "react";

export function useReducedMotion(): boolean {
  const [reduced, setReduced] = useState(() => typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches);
  useEffect(() => {
    if (typeof matchMedia !== "function") return undefined;
    const q = matchMedia("(prefers-reduced-motion: reduce)");
    const follow = () => setReduced(q.matches);
    follow();
    q.addEventListener?.("change", follow);
    return () => q.removeEventListener?.("change", follow);
  }, []);
  return reduced;
}
