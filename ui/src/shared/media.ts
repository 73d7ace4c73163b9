// The media status names "no media" with a title of its own; every view
// that asks whether something plays reads it the same way.
export const NO_MEDIA_TITLE = "Tidak ada media";

export function isMediaPresent(title: string | null | undefined): boolean {
  return !!title && title !== NO_MEDIA_TITLE;
}
