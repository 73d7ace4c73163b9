import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SettingSlider } from "./SettingSlider";

afterEach(cleanup);

function slider(value: number, onCommit = vi.fn()) {
  const view = render(
    <SettingSlider title="Lebar" value={value} min={-30} max={60} display={(v) => `${v} px`} onCommit={onCommit} />,
  );
  return { input: screen.getByRole("slider"), chip: () => view.container.querySelector("[data-slider-value]")!.textContent, onCommit, view };
}

describe("SettingSlider", () => {
  it("shows every step of a drag but commits once, on release", () => {
    const { input, chip, onCommit } = slider(0);
    for (const v of [5, 12, 20, 31]) fireEvent.change(input, { target: { value: String(v) } });
    expect(chip()).toBe("31 px");
    expect(onCommit).not.toHaveBeenCalled();
    fireEvent.pointerUp(input);
    expect(onCommit).toHaveBeenCalledTimes(1);
    expect(onCommit).toHaveBeenCalledWith(31);
  });

  it.each([
    ["key up", (el: HTMLElement) => fireEvent.keyUp(el, { key: "ArrowRight" })],
    ["blur", (el: HTMLElement) => fireEvent.blur(el)],
  ])("commits on %s too, and never when the value did not move", (_, release) => {
    const { input, onCommit } = slider(10);
    release(input);
    expect(onCommit).not.toHaveBeenCalled();
    fireEvent.change(input, { target: { value: "11" } });
    release(input);
    expect(onCommit).toHaveBeenCalledWith(11);
  });

  it("follows the saved value when it changes, such as a clamp or another window's change", () => {
    const { chip, onCommit, view, input } = slider(10);
    view.rerender(<SettingSlider title="Lebar" value={-4} min={-30} max={60} display={(v) => `${v} px`} onCommit={onCommit} />);
    expect(chip()).toBe("-4 px");
    fireEvent.pointerUp(input);
    expect(onCommit).not.toHaveBeenCalled();
  });
});
