import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { useTranslate } from '../shell/i18n';
import { errorText, loadedWebImage, loadWebImage } from './remoteImages';

type State = { status: 'waiting' } | { status: 'loading' } | { status: 'failed'; message: string } | { status: 'shown'; src: string };

/**
 * An image named by a web address: a placeholder with the address, until the user asks for it; then
 * the host fetches it and it is shown from its bytes. Nothing reaches the address before the click.
 */
export function WebImage({ url, address, alt }: { url: string; address: string; alt: string }) {
  const t = useTranslate();
  const [state, setState] = useState<State>(() => {
    const src = loadedWebImage(url);
    return src ? { status: 'shown', src } : { status: 'waiting' };
  });
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const load = (event: MouseEvent) => {
    // An image inside a link: the click loads the image and leaves the link alone.
    event.preventDefault();
    event.stopPropagation();
    setState({ status: 'loading' });
    loadWebImage(url).then(
      (src) => mounted.current && setState({ status: 'shown', src }),
      (error: unknown) => mounted.current && setState({ status: 'failed', message: t('preview.imageFailed', { error: errorText(error) }) }),
    );
  };

  if (state.status === 'shown')
    return (
      <img
        src={state.src}
        alt={alt}
        className="md-web-image"
        onError={() => setState({ status: 'failed', message: t('preview.imageUnreadable') })}
      />
    );
  // Spans, not divs: the placeholder sits inside the paragraph of its image.
  return (
    <span className="md-web-placeholder" data-testid="md-web-image">
      <span className="md-web-label">{alt || t('preview.webImage')}</span>
      <span className="md-web-address">{address}</span>
      {state.status === 'failed' && (
        <span className="md-web-error" role="alert">
          {state.message}
        </span>
      )}
      <button type="button" className="md-web-load" data-testid="md-load-image" disabled={state.status === 'loading'} onClick={load}>
        {state.status === 'loading' ? t('preview.loadingImage') : t('preview.loadImage')}
      </button>
    </span>
  );
}
