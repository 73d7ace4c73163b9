import type { ReactNode } from "react";

// The title row of a menu view. There is no back button: Escape or a click
// on the background goes back.
export function ViewHeader({ title, right }: { title: string; right?: ReactNode }) {
  return (
    <div style={{ height: 26, display: "flex", alignItems: "center", justifyContent: "space-between", flex: "none" }}>
      <span style={{ fontSize: 13, fontWeight: 700 }}>{title}</span>
      {right}
    </div>
  );
}
