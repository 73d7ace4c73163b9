import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { TIP_DELAY_MS, TipLayer } from "./tips";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const tip = () => screen.queryByRole("tooltip")?.textContent ?? null;
const rest = () => act(() => void vi.advanceTimersByTime(TIP_DELAY_MS));

function Page({ shown = true, disabled = false, text = "Stop" }) {
  return (
    <>
      <TipLayer />
      <span data-testid="elsewhere">elsewhere</span>
      {shown && (
        <button type="button" data-tip={text} disabled={disabled}>
          <svg data-testid="glyph" />
        </button>
      )}
    </>
  );
}

describe("TipLayer", () => {
  it("shows an element's tip once the pointer rests on it, and takes it away when the pointer leaves", () => {
    render(<Page />);
    fireEvent.pointerOver(screen.getByTestId("glyph"));
    expect(tip()).toBeNull();
    rest();
    expect(tip()).toBe("Stop");
    // moving within the element keeps it
    fireEvent.pointerOut(screen.getByTestId("glyph"), { relatedTarget: screen.getByRole("button") });
    expect(tip()).toBe("Stop");
    fireEvent.pointerOut(screen.getByRole("button"), { relatedTarget: screen.getByTestId("elsewhere") });
    expect(tip()).toBeNull();
  });

  it.each([
    ["leaves the page", { shown: false }],
    ["is disabled", { disabled: true }],
  ])("takes the tip away at once when its element %s, with the pointer still", async (_, change) => {
    const { rerender } = render(<Page />);
    fireEvent.pointerOver(screen.getByTestId("glyph"));
    rest();
    expect(tip()).toBe("Stop");
    rerender(<Page {...change} />);
    await act(async () => {}); // the mutation watch reports in a microtask
    expect(tip()).toBeNull();
  });

  it("follows a changed text, and never shows for an element removed before the pointer rested", async () => {
    const { rerender } = render(<Page />);
    fireEvent.pointerOver(screen.getByTestId("glyph"));
    rest();
    rerender(<Page text="Resume" />);
    await act(async () => {});
    expect(tip()).toBe("Resume");

    cleanup();
    const again = render(<Page />);
    fireEvent.pointerOver(screen.getByTestId("glyph"));
    again.rerender(<Page shown={false} />);
    await act(async () => {});
    rest();
    expect(tip()).toBeNull();
  });

  it("shows nothing for a disabled control", () => {
    render(<Page disabled />);
    fireEvent.pointerOver(screen.getByRole("button"));
    rest();
    expect(tip()).toBeNull();
  });
});
