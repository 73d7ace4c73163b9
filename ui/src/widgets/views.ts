// The quick menu and the views it hosts (notes, calendar, prayer times, the
// place picker): the frame fetches this module after its first frame, so
// that its first frame waits for none of it. Importing it runs nothing.
export * from "./menu";
export * from "./location";
export * from "./prayer";
