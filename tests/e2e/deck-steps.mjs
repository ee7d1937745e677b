// Steps on the slide editor's stage that several shell tests take the way a user does.

// A point of the stage given in slide units (960 × 540), in window coordinates.
export function stagePoint(p, x, y) {
  return p.run(([x, y]) => {
    const r = document.querySelector('#stage').getBoundingClientRect();
    return { x: r.left + x * r.width / STAGE_W, y: r.top + y * r.height / STAGE_H };
  }, [x, y]);
}

// Replaces the current slide's title text: a double click on the title box, all its text selected
// and typed over, then a click on an empty corner of the slide ends the editing. Answers when the
// deck holds the text on slide `slide` (an index).
export async function retypeTitle(p, text, slide) {
  const title = await stagePoint(p, 480, 80);
  await p.mouse.dblclick(title.x, title.y);
  await p.waitForFunction(() => !!editingTx);
  await p.press('Control+a');
  await p.type(text);
  const out = await stagePoint(p, 935, 20);
  await p.mouse.click(out.x, out.y);
  await p.waitForFunction(([i, t]) => !editingTx && S.deck.slides[i].els.find((e) => e.t === 'text').html.includes(t), [slide, text]);
}
