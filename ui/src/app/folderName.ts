/** The name shown for a project folder: its last non-empty path component, or the whole path. */
export function folderDisplayName(path: string): string {
  const parts = path.replace(/\/+$/, '').split('/');
  const last = parts[parts.length - 1];
  return last ? last : path;
}

/** The window title for the active project's name (none: the application's name alone). */
export function windowTitle(projectName: string | null | undefined): string {
  return projectName ? `Brindlewick — ${projectName}` : 'Brindlewick';
}
