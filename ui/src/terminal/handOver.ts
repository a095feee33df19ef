// Handing a terminal to another window. The sending pane stops reading at once, because the
// receiving window starts reading the same session as soon as it adopts it; the tab leaves only
// when the host has accepted the hand-over. If the host refuses, the pane reads again and the tab
// stays, so no shell is left running where no window can reach it.

export interface HandedOverPane {
  detach(): void;
  reattach(): void;
}

export type HandOverResult = { sent: true } | { sent: false; error: string };

/** Sends the pane's session away; on failure the pane is reading again and the error is logged. */
export async function handOver(pane: HandedOverPane | undefined, send: () => Promise<unknown>): Promise<HandOverResult> {
  pane?.detach();
  try {
    await send();
    return { sent: true };
  } catch (error) {
    console.error('[Terminal] the terminal could not be moved to another window; it stays here:', error);
    pane?.reattach();
    return { sent: false, error: error instanceof Error ? error.message : String(error) };
  }
}
