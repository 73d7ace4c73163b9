// Web widgets and analytics: the quick menu with its notes and calendar, and
// the page's side of the usage heartbeat.
export * from "./menu";
export * from "./tracking";
export * from "./location";
export * from "./prayer";
