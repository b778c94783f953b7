// Runs in the page, in either engine: the boxes that a toast must not move, and whether the tower
// has to scroll. Self-contained, since the test runners send its source to the page.
export function toastLayout() {
  const box = (selector) => {
    const { top, bottom, left, right } = document.querySelector(selector).getBoundingClientRect();
    return { top, bottom, left, right };
  };
  const tower = document.querySelector('.tower');
  return {
    body: box('.body'),
    tower: box('.tower'),
    page: box('#page'),
    status: box('.tower .status'),
    towerScrolls: tower.scrollHeight > tower.clientHeight,
  };
}
