// One typed function per host command, mirroring the host's command table. Documents travel as
// JSON text inside strings; the callers parse them.
import { transport } from './transport';

/** One terminal's state: the payload of a "terminal-activity" event (as JSON text). */
export interface TerminalActivity {
  id: string;
  state: 'idle' | 'running' | 'waiting' | 'done';
  /** The foreground program (for "done", the one that ended); null while the shell waits at its prompt. */
  program: string | null;
  /** "done" only, when the shell reported the status. */
  exitStatus: number | null;
  /** For "waiting" and "done": how long the program had been busy before. */
  busyMs: number;
}

const call = <T>(command: string, args: Record<string, unknown> = {}) => transport().invoke<T>(command, args);

// Terminal sessions
export const spawnShell = (id: string, cwd?: string | null) => call<boolean>('spawn_shell', { id, cwd: cwd ?? null });
export const writeToPty = (id: string, data: string) => call<null>('write_to_pty', { id, data });
export const readFromPty = (id: string) => call<string>('read_from_pty', { id });
export const resizePty = (id: string, cols: number, rows: number) => call<null>('resize_pty', { id, cols, rows });
export const killShell = (id: string) => call<null>('kill_shell', { id });
export const detachTerminal = (id: string) => call<boolean>('detach_terminal', { id });
/** What every terminal of the application is doing now, in the form of the "terminal-activity" events. */
export const getTerminalActivity = () => call<TerminalActivity[]>('get_terminal_activity');

// Windows and hand-over
export const openNewWindow = () => call<null>('open_new_window');
export const openNewWindowWithTerminal = (terminalId: string, terminalName: string) =>
  call<null>('open_new_window_with_terminal', { terminalId, terminalName });
export const sendTerminalToWindow = (terminalId: string, terminalName: string, targetWindow: string) =>
  call<null>('send_terminal_to_window', { terminalId, terminalName, targetWindow });
/** [label, title] pairs, one per window. */
export const listWindows = () => call<[string, string][]>('list_windows');
/** Ends the whole application; the promise never settles. */
export const exitApp = () => call<never>('exit_app');
/** The version the app was built as, e.g. "0.1.4". */
export const getAppVersion = () => call<string>('get_app_version');

// Project data
export const initProjectDir = (projectPath: string) => call<null>('init_project_dir', { projectPath });
/** The text of project.json, or "null" when the project has none. */
export const loadProjectData = (projectPath: string) => call<string>('load_project_data', { projectPath });
/**
 * Writes project.json. With `expectedData` (the text last read, "null" for no file) the host refuses
 * the write with PROJECT_CHANGED_ON_DISK when the file holds anything else.
 */
export const saveProjectData = (projectPath: string, data: string, expectedData?: string) =>
  call<null>('save_project_data', { projectPath, data, expectedData: expectedData ?? null });
export const PROJECT_CHANGED_ON_DISK = 'project.json changed on disk since it was read';
/** Copies project.json next to itself under a name with the time; answers the copy's file name. */
export const backupProjectData = (projectPath: string) => call<string>('backup_project_data', { projectPath });

// Settings
export const loadAppSettings = () => call<string>('load_app_settings');
/**
 * Writes settings.json. With `expectedData` (the text load_app_settings gave, "null" for no file) the
 * host refuses the write with SETTINGS_CHANGED_ON_DISK when another window saved meanwhile, and
 * stores only the API keys whose value differs from it.
 */
export const saveAppSettings = (data: string, expectedData?: string) =>
  call<null>('save_app_settings', { data, expectedData: expectedData ?? null });
export const SETTINGS_CHANGED_ON_DISK = 'settings.json changed on disk since it was read';

// Assets and files
export const listAssets = (projectPath: string) => call<string>('list_assets', { projectPath });
export const saveAsset = (projectPath: string, filename: string, data: number[]) =>
  call<string>('save_asset', { projectPath, filename, data });
export const renameAsset = (projectPath: string, oldName: string, newDisplayName: string) =>
  call<string>('rename_asset', { projectPath, oldName, newDisplayName });
export const deleteAsset = (projectPath: string, name: string) => call<null>('delete_asset', { projectPath, name });
export const readFileBytes = (path: string) => call<number[]>('read_file_bytes', { path });
export const writeTextFile = (path: string, content: string) => call<null>('write_text_file', { path, content });

// Tech stack, tools, applications
export const detectTechStack = (projectPath: string) => call<string>('detect_tech_stack', { projectPath });
export const openFileExternal = (path: string, useLumivard: boolean) => call<null>('open_file_external', { path, useLumivard });
export const checkAppInstalled = (appName: string) => call<boolean>('check_app_installed', { appName });
export const checkToolInstalled = (tool: string) => call<boolean>('check_tool_installed', { tool });
export const githubApi = (endpoint: string) => call<string>('github_api', { endpoint });
export const listOllamaModels = () => call<string>('list_ollama_models');

/** An image from the web, fetched by the host: its bytes (0 to 255 each) and its "image/..." type. */
export interface RemoteImageBytes {
  bytes: number[];
  mimeType: string;
}
/** Only on the user's request: the page itself may load no remote image. */
export const fetchRemoteImage = (url: string) => call<RemoteImageBytes>('fetch_remote_image', { url });

// Ecosystem status
export const readZephraStatus = () => call<string>('read_zephra_status');
export const writeZephraStatus = () => call<null>('write_zephra_status');

// Voice
export const startVoiceRecognition = (lang: string) => call<null>('start_voice_recognition', { lang });
export const stopVoiceRecognition = (options: {
  whisperProvider?: string | null;
  whisperApiKey?: string | null;
  whisperModel?: string | null;
}) =>
  call<string>('stop_voice_recognition', {
    whisperProvider: options.whisperProvider ?? null,
    whisperApiKey: options.whisperApiKey ?? null,
    whisperModel: options.whisperModel ?? null,
  });
export const listWhisperModels = () => call<string>('list_whisper_models');
export const deleteWhisperModel = (modelName: string) => call<null>('delete_whisper_model', { modelName });
export const downloadWhisperModel = (modelName: string) => call<string>('download_whisper_model', { modelName });

// The saved workspace
/** A coding agent that held a tab's foreground, with its conversation id when one is known. */
export interface SavedAgent {
  program: 'claude' | 'aider';
  sessionId?: string | null;
}
/** One tab as the page saves it; further fields are kept as they are. */
export interface SavedTab {
  terminalId: string;
  name: string;
  agent?: SavedAgent | null;
  [field: string]: unknown;
}
/** A window's workspace as the page saves it; further fields are kept as they are. */
export interface SavedWindowState {
  project: string | null;
  view: string;
  tabs: SavedTab[];
  activeTab: string | null;
  layout?: unknown;
  closedTabs?: SavedTab[];
  [field: string]: unknown;
}
/** A saved tab as it comes back: where its new shell starts, its earlier output, its agent. */
export interface RestoredTab extends SavedTab {
  folder: string;
  folderGone: boolean;
  savedFolder: string | null;
  output?: string;
  agent: { program: 'claude' | 'aider'; sessionId: string | null } | null;
}
export interface RestoredWindowState extends SavedWindowState {
  tabs: RestoredTab[];
  closedTabs?: RestoredTab[];
}
export interface RestoredWindow {
  restore: boolean;
  /** Why the last session did not come back (main window only, once). */
  notice: { kind: 'unreadable' | 'newer'; keptAs: string | null; detail: string } | null;
  /** Main window only: how many further windows openRestoredWindows opens. */
  otherWindows: number;
  state: RestoredWindowState | null;
  savedAt: string | null;
}
/** Waits until the host has read the session file; ask once, before the first save. */
export const getRestoredWindowState = (label: string) => call<RestoredWindow>('get_restored_window_state', { label });
/** A tab or closed tab of any window by its terminal id, as it would come back (reopening a closed tab). */
export const getSavedTab = (terminalId: string) => call<RestoredTab | null>('get_saved_tab', { terminalId });
/** The main window's page, once: opens the other windows of the last session; their labels. */
export const openRestoredWindows = () => call<string[]>('open_restored_windows');
export const saveWindowSession = (label: string, state: SavedWindowState) => call<null>('save_window_session', { label, state });
export const saveTerminalOutput = (terminalId: string, output: string) => call<null>('save_terminal_output', { terminalId, output });
