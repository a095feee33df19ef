/**
 * Runs a host call whose failure changes nothing for the user: the promise is settled here, and a
 * call that cannot even be made (no host bridge) counts as failed.
 */
export function quietly(call: () => Promise<unknown>): void {
  try {
    void call().catch(() => {});
  } catch {
    // no host
  }
}
