// The dark box each case of a harness page is drawn in, the size of the
// tarnel shape that would hold it.
export const caseBox = (w: number, h: number, r: number, margin: string) => ({
  width: w,
  height: h,
  borderRadius: r,
  background: "#050506",
  color: "#fff",
  overflow: "hidden",
  margin,
  position: "relative" as const,
});
