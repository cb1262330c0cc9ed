// An address written for comparing by eye: groups of four characters, with the first and last
// six marked, where a swapped address most plainly differs.
import { element } from "./dom.js";

const groupSize = 4;
const markedEnds = 6;

export function groupedAddress(address) {
  const text = String(address || "");
  const fragment = document.createDocumentFragment();
  for (let start = 0; start < text.length; start += groupSize) {
    if (start > 0) fragment.append(" ");
    const group = element("span", "address-group");
    for (let index = start; index < Math.min(start + groupSize, text.length); index += 1) {
      const marked = index < markedEnds || index >= text.length - markedEnds;
      const last = group.lastChild;
      // Neighbouring characters of the same kind share one node.
      if (last && (last.nodeName === "MARK") === marked) last.textContent += text[index];
      else group.append(marked ? element("mark", "", text[index]) : document.createTextNode(text[index]));
    }
    fragment.append(group);
  }
  return fragment;
}
