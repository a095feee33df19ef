import { transport } from './transport';

export interface DialogFilter {
  name: string;
  /** Extensions without the dot, e.g. ["png", "jpg"]. */
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

/**
 * Shows the native open dialog. Answers null when cancelled, one absolute path, or (with
 * `multiple`) an array of absolute paths.
 */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return transport().shell('dialog.open', { ...options });
}
