// The publisher's web host, which the build writes into this line when it embeds the page
// (cmake/embed_files.cmake): the mobile pool links must point there and nowhere else.
export const publisherHost = "lanvex.example";

// Whether a link that leaves the local app may be followed: an https address on the publisher's
// host with no port, user, query or fragment. The URL parser mends many spellings (spaces and
// tabs, backslashes, missing slashes, dot segments, letter case, a default port) into an address
// that would pass, so the text itself must be the parser's own form of it.
export function isPublisherAddress(value) {
  let url;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  return url.href === value && url.protocol === "https:" && url.hostname === publisherHost && url.port === "" &&
    url.username === "" && url.password === "" && url.search === "" && url.hash === "";
}
