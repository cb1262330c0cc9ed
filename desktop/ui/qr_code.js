// A QR code drawn as inline SVG from the launcher's module rows ("1" dark), with the quiet zone
// that readers need around it: no image file and no outside service.
const svgNamespace = "http://www.w3.org/2000/svg";
const quietZone = 4;

function svgElement(tag, attributes) {
  const node = document.createElementNS(svgNamespace, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

// The rows are usable when they are equal-length texts of "0" and "1".
function validRows(rows) {
  return Array.isArray(rows) && rows.length > 0 && rows.every((row) =>
    typeof row === "string" && row.length === rows[0].length && /^[01]+$/.test(row));
}

// The code as an image with `description` for its text alternative; null for rows that are no
// code at all.
export function qrCodeImage(rows, description) {
  if (!validRows(rows)) return null;
  const width = rows[0].length + 2 * quietZone;
  const height = rows.length + 2 * quietZone;
  const svg = svgElement("svg", {
    viewBox: `0 0 ${width} ${height}`, class: "qr-code", role: "img", "aria-label": description, "shape-rendering": "crispEdges",
  });
  // One path of runs of dark modules, row by row.
  let outline = "";
  rows.forEach((row, y) => {
    for (const run of row.matchAll(/1+/g)) {
      outline += `M${run.index + quietZone} ${y + quietZone}h${run[0].length}v1h-${run[0].length}z`;
    }
  });
  svg.append(svgElement("rect", { class: "qr-light", width, height }), svgElement("path", { class: "qr-dark", d: outline }));
  return svg;
}
