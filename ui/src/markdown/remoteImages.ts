// Images that Markdown names by a web address. The page may load none of them by itself (its policy
// allows images only from the app, data: and blob:): a reply or a document could otherwise send
// whatever its address holds to any server without a click. On the user's request the host fetches
// the image and the page shows it from its bytes.
import { fetchRemoteImage } from '../lib/commands';

export type ImageSource =
  /** Shown as it is: the app's own files, data: images and blob: addresses reach no other server. */
  | { kind: 'page'; src: string }
  /** An http or https address: a placeholder with a button that has the host fetch it. */
  | { kind: 'web'; url: string }
  /** Any other address: neither loaded nor offered. */
  | { kind: 'none' };

/** Where an image address of Markdown leads, resolved as the page would resolve it. */
export function imageSourceOf(src: string, base: string = document.baseURI): ImageSource {
  const trimmed = src.trim();
  let page: URL;
  let url: URL;
  try {
    page = new URL(base);
    // A protocol-relative address ("//host/x.png") means the web here, not a host of the app's scheme.
    url = trimmed.startsWith('//') ? new URL(`https:${trimmed}`) : new URL(trimmed, page);
  } catch {
    return { kind: 'none' };
  }
  if (url.protocol === 'data:') return /^data:image\//i.test(trimmed) ? { kind: 'page', src } : { kind: 'none' };
  if (url.protocol === 'blob:') return { kind: 'page', src };
  if (url.protocol === page.protocol && url.host === page.host) return { kind: 'page', src };
  if (url.protocol === 'http:' || url.protocol === 'https:') return { kind: 'web', url: url.href };
  return { kind: 'none' };
}

// Fetched images, shared by every preview of the window, so a reply rendered again shows its image
// without another request. A failed fetch is not remembered: the button tries again.
const loaded = new Map<string, Promise<string>>();
const ready = new Map<string, string>();

/** A blob: address of the image's bytes, fetched by the host once per window. */
export function loadWebImage(url: string): Promise<string> {
  let pending = loaded.get(url);
  if (!pending) {
    pending = fetchRemoteImage(url).then(({ bytes, mimeType }) => {
      const address = URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: mimeType }));
      ready.set(url, address);
      return address;
    });
    pending.catch(() => loaded.delete(url));
    loaded.set(url, pending);
  }
  return pending;
}

/** The blob: address of an image already fetched in this window. */
export const loadedWebImage = (url: string): string | undefined => ready.get(url);

/** For tests: forgets every fetched image. */
export function clearWebImages(): void {
  loaded.clear();
  ready.clear();
}

/** Host errors arrive as strings; anything else as its message. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
