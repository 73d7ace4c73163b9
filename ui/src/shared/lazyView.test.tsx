import { useEffect, type ComponentType } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { lazyView } from "./lazyView";

afterEach(cleanup);

type Props = { n: number };

function counted() {
  const seen = { mounts: 0 };
  function Real({ n }: Props) {
    useEffect(() => void seen.mounts++, []);
    return <i data-n={n} />;
  }
  return { Real, seen };
}

describe("lazyView", () => {
  it("draws a view whose code comes later once it comes, and mounts it once", async () => {
    const { Real, seen } = counted();
    let arrive!: (c: ComponentType<Props>) => void;
    const view = lazyView(() => new Promise<ComponentType<Props>>((r) => (arrive = r)));
    const { container, rerender } = render(<view.View n={1} />);
    expect(container.querySelector("i")).toBeNull();
    await act(async () => arrive(Real));
    await waitFor(() => expect(container.querySelector("i")?.dataset.n).toBe("1"));
    rerender(<view.View n={2} />);
    expect(container.querySelector("i")?.dataset.n).toBe("2");
    expect(seen.mounts).toBe(1);
  });

  it("fetches once however often it is loaded, and a view mounted after draws in its first render", async () => {
    const { Real } = counted();
    const fetch = vi.fn(async () => Real);
    const view = lazyView(fetch);
    await Promise.all([view.load(), view.load()]);
    const { container } = render(<view.View n={3} />);
    expect(container.querySelector("i")?.dataset.n).toBe("3");
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it("fetches again after a failed fetch", async () => {
    const { Real } = counted();
    const fetch = vi.fn().mockRejectedValueOnce(new Error("no chunk")).mockResolvedValue(Real);
    const view = lazyView<Props>(fetch);
    await expect(view.load()).rejects.toThrow("no chunk");
    await view.load();
    expect(render(<view.View n={4} />).container.querySelector("i")?.dataset.n).toBe("4");
  });
});
