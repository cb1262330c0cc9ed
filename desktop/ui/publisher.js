// The publisher's web host, which the build writes into this line when it embeds the page
// (cmake/embed_files.cmake): the mobile pool links must point there and nowhere else.
export const publisherHost = "lanvex.example";
