// A view whose code is a chunk of its own, fetched when asked (`load`, at
// idle after the window's first frame) or when the view first draws,
// whichever comes first. A view drawn before its code came shows nothing
// until it does, in a boundary of its own, so the rest of the page draws on.
import { Suspense, createElement, lazy, useState, type ComponentType } from "react";

export interface LazyView<P> {
  View: ComponentType<P>;
  /** Fetches and runs the view's module once; later calls share the first. */
  load(): Promise<void>;
}

export function lazyView<P extends object>(fetch: () => Promise<ComponentType<P>>): LazyView<P> {
  let ready: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const load = () =>
    (loading ??= fetch().then(
      (component) => (ready = component),
      (err: unknown) => {
        loading = null; // a later call tries again
        throw err;
      },
    ));
  const Suspending = lazy(() => load().then((component) => ({ default: component })));
  function View(props: P) {
    // Chosen once per mount: a view that began with the suspending wrapper
    // keeps it, so it is not mounted a second time when the code comes.
    const [component] = useState<ComponentType<P> | null>(() => ready);
    if (component) return createElement(component, props);
    return createElement(Suspense, { fallback: null }, createElement(Suspending as ComponentType<P>, props));
  }
  return { View, load: () => load().then(() => undefined) };
}
