import { transport } from './transport';

/** Opens an http, https, mailto or tel address in the system's default handler. */
export const openUrl = (url: string) => transport().shell<null>('opener.openUrl', { url });
