/** The name shown for a project folder: its last non-empty path component, or the whole path. */
export function folderDisplayName(path: string): string {
  const parts = path.replace(/\/+$/, '').split('/');
  const last = parts[parts.length - 1];
  return last ? last : path;
}

/**
 * The window title for the active project's name (none: the application's name alone), followed by
 * `waiting` (how many of the window's terminals wait for their user) when there is such a text.
 */
export function windowTitle(projectName: string | null | undefined, waiting?: string | null): string {
  const title = projectName ? `Brindlewick — ${projectName}` : 'Brindlewick';
  return waiting ? `${title} — ${waiting}` : title;
}
