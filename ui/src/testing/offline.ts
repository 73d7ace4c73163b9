// Page tests never reach the internet: a fetch to anything but loopback fails
// at once, as it would offline (the quick menu's views call their services
// with the page's own fetch). Tests that stub fetch replace this.
const realFetch = globalThis.fetch;
globalThis.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
  const url = new URL(input instanceof Request ? input.url : String(input), "http://127.0.0.1/");
  if (url.hostname === "127.0.0.1" || url.hostname === "localhost") return realFetch(input, init);
  return Promise.reject(new TypeError(`offline in tests: ${url.origin}`));
};
