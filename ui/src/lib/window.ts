import { transport } from './transport';

export const currentWindowLabel = () => transport().windowLabel();

export const setWindowTitle = (title: string) => transport().shell<null>('window.setTitle', { title });

export interface CloseRequest {
  /** Keeps the window open. */
  preventDefault(): void;
}

/**
 * Intercepts the window's close control. The handler may call preventDefault (also after awaiting);
 * when it does not, the window closes once the handler has finished.
 */
export function onCloseRequested(handler: (request: CloseRequest) => void | Promise<void>): () => void {
  const t = transport();
  void t.shell('window.interceptClose', { enabled: true });
  const unlisten = t.listen('close-requested', async () => {
    let prevented = false;
    await handler({ preventDefault: () => (prevented = true) });
    if (!prevented) await t.shell('window.close');
  });
  return () => {
    unlisten();
    void t.shell('window.interceptClose', { enabled: false });
  };
}
