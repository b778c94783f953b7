// Marks a block whose texts (its elements with a `title`) are cut with an ellipsis: the block
// gets the attribute `data-cut` while any of them is wider than its box. A page shows such a
// block's texts whole in a panel of their own while keys or a controller have the focus in it,
// without moving anything (a row that grew would shift the rows below under the pointer).
export function markCut(node: HTMLElement) {
  const check = () => {
    // A text cut in parts (a path cut in its middle) clips in its parts.
    const texts = [...node.querySelectorAll<HTMLElement>('[title], [title] *')];
    const cut = texts.some((text) => text.scrollWidth > text.clientWidth + 1);
    node.toggleAttribute('data-cut', cut);
  };
  check();
  // Texts can change with the same box, so the focus checks again when it arrives.
  node.addEventListener('focusin', check);
  const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(check);
  observer?.observe(node);
  return {
    destroy() {
      node.removeEventListener('focusin', check);
      observer?.disconnect();
    },
  };
}
