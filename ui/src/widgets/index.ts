// Web widgets and analytics: the page's side of the usage heartbeat.
export * from "./tracking";
