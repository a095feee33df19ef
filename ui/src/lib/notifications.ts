import { transport } from './transport';

export interface DesktopNotification {
  /** The terminal the notification is about: activating it raises this window and selects that tab. */
  terminalId: string;
  title: string;
  body: string;
}

/**
 * Shows a desktop notification for a terminal of this window. A newer one for the same terminal
 * replaces the older; the host sends nothing while the desktop reports the screen as locked.
 */
export const showNotification = (notification: DesktopNotification) => transport().shell<null>('notification.show', { ...notification });

/** Runs when the user activates a notification of this window; the payload is the terminal id. */
export const onNotificationActivated = (handler: (terminalId: string) => void) => transport().listen('notification-activated', handler);
