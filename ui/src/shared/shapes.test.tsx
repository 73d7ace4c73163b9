import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { morphShift, ShoulderCorners } from "./shapes";

describe("shapes", () => {
  it("slides expanded content down as the shape grows", () => {
    const base = { fromH: 38, toH: 188, done: false };
    expect(morphShift(base, 38)).toBe(-28);
    expect(morphShift(base, 113)).toBe(-14);
    expect(morphShift(base, 10)).toBe(-28);
    expect(morphShift(base, 187.6)).toBe(0);
    expect(base.done).toBe(true);
    expect(morphShift(base, 60)).toBe(0); // stays put once done
  });

  it("draws shoulders only with a size", () => {
    expect(render(<ShoulderCorners size={0} />).container.innerHTML).toBe("");
    const { container } = render(<ShoulderCorners size={14} />);
    const [left, right] = container.querySelectorAll<HTMLElement>("[data-shoulder]");
    expect(left.style.left).toBe("-14px");
    expect(left.style.width).toBe("15px");
    expect(right.style.right).toBe("-14px");
    expect(left.style.background).toContain("transparent 13.4px");
  });
});
