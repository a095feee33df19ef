// Every text the interface shows, by key. English and German (de.ts) are complete; French and
// Spanish cover the navigation labels only and fall back to English for the rest. The English texts
// of a window's frame (sidebar, welcome screen, tool bar, voice button, shortcut names, desktop
// notifications) are part of every window's first script; those of the views come with the first
// view or dialog shown (enViews.ts). German is loaded when a window is first set to it.
import type { enViews } from './enViews';

const en = {
  app: {
    closeWarning: 'A project is currently open. Are you sure you want to quit Brindlewick?',
    closeConfirm: 'Quit',
    waitingCount: '{count} waiting',
    sessionUnreadable: 'The saved session could not be read ({detail}), so Brindlewick started without it.',
    sessionNewer: 'The saved session comes from a newer version of Brindlewick, so this one started without it.',
    sessionKeptAs: 'The file was kept as {path}.',
    sessionLeftInPlace: 'The file was left where it is and will not be overwritten.',
  },
  common: {
    create: 'Create',
    cancel: 'Cancel',
    delete: 'Delete',
    edit: 'Edit',
    save: 'Save',
    close: 'Close',
    back: 'Back',
    next: 'Next',
    title: 'Title',
    rename: 'Rename',
    open: 'Open',
  },
  sidebar: {
    terminal: 'Terminal',
    roadmap: 'Tasks',
    knowledge: 'Docs',
    openProject: 'Open Project',
    newWindow: 'New Window',
    settings: 'Settings',
  },
  welcome: {
    title: 'Welcome to Brindlewick',
    subtitle: 'Your development cockpit for projects',
    terminal: 'Terminals with tabs, split panes and a command bar',
    roadmap: 'Plan phases and tasks and hand them to coding agents',
    knowledge: 'Markdown documents and files for your project',
    ai: 'An AI assistant that knows your project',
    openProject: 'Open Project',
    emptyState: 'Open a project to get started.',
    openFolder: 'Open Folder',
  },
  project: {
    choose: 'Choose Project',
    favorites: 'Favorites',
    recent: 'Recent',
    projects: 'Projects',
    openFolder: 'Open Folder...',
    removeFavorite: 'Remove from favorites',
    addFavorite: 'Add to favorites',
    remove: 'Remove from list',
    selectFolder: 'Select project folder',
  },
  assistant: {
    title: 'AI Assistant',
    voiceInput: 'Voice input',
  },
  settings: {
    shortcutSearch: 'Search',
    shortcutNewTab: 'New terminal tab',
    shortcutCloseTab: 'Close tab',
    shortcutSplitV: 'Split vertical',
    shortcutSplitH: 'Split horizontal',
    shortcutSidebar: 'Toggle sidebar',
    shortcutNewWindow: 'New window',
    shortcutReopenTab: 'Reopen closed tab',
    shortcutUndo: 'Undo',
    shortcutRedo: 'Redo',
    shortcutVoice: 'Voice input (browser only)',
    shortcutBold: 'Bold',
    shortcutItalic: 'Italic',
    shortcutLink: 'Insert link',
  },
  terminal: {
    notifyWaiting: '{program} is waiting for you',
    notifyDone: '{program} has finished',
    notifyFailed: '{program} has finished with exit status {status}',
  },
  shell: {
    collapseSidebar: 'Collapse sidebar',
    expandSidebar: 'Expand sidebar',
    dataUnusable: 'The project data cannot be used',
    dataUnusableDetail: '{file} could not be read: {error}. Brindlewick leaves the file unchanged until it is repaired or replaced.',
    keepCopyAndReset: 'Keep a copy and start with empty data',
    keepCopyAndRestore: "Keep a copy and restore this window's data",
    copyFailed: 'The copy could not be made: {error}',
  },
  voice: {
    start: 'Start voice input ({keys})',
    stop: 'Stop and transcribe ({keys})',
    transcribing: 'Transcribing…',
    noMicrophone: 'No microphone available. Connect a microphone, or check that the sound system is running.',
    unavailable: 'Voice input is not available: {error}',
    noTranscriber:
      'No speech-to-text available: whisper-cli was found neither beside the app nor on PATH. Install it, or choose OpenAI in Settings → Voice input.',
    transcribeFailed: 'Transcription failed: {error}',
    dismiss: 'Dismiss',
    unclaimed: 'Dictated text that no field took:',
    insert: 'Insert',
    copy: 'Copy',
    insertWhere: 'Click into the field that should get the text.',
  },
};

type Frame = typeof en;
type Views = typeof enViews;
type KeysOf<T, G> = G extends keyof T ? keyof T[G] : never;

/** The shape every complete table has: the groups and keys of both English parts. */
export type CompleteTable = {
  [G in keyof Frame | keyof Views]: {
    [K in KeysOf<Frame, G> | KeysOf<Views, G>]: string;
  };
};

/** A dotted key of the dictionary, e.g. "roadmap.deletePhaseConfirm". */
export type TranslationKey = {
  [G in keyof CompleteTable]: `${G & string}.${keyof CompleteTable[G] & string}`;
}[keyof CompleteTable];

type PartialTable = Partial<Record<TranslationKey, string>>;

const fr: PartialTable = {
  'sidebar.terminal': 'Terminal',
  'sidebar.roadmap': 'Roadmap',
  'sidebar.knowledge': 'Docs',
  'sidebar.settings': 'Paramètres',
  'assistant.title': 'Assistant IA',
  'assistant.placeholder': 'Message...',
  'roadmap.title': 'Roadmap',
  'notes.title': 'Docs',
  'settings.title': 'Paramètres',
};

const es: PartialTable = {
  'sidebar.terminal': 'Terminal',
  'sidebar.roadmap': 'Roadmap',
  'sidebar.knowledge': 'Docs',
  'sidebar.settings': 'Configuración',
  'assistant.title': 'Asistente IA',
  'assistant.placeholder': 'Mensaje...',
  'roadmap.title': 'Roadmap',
  'notes.title': 'Docs',
  'settings.title': 'Configuración',
};

/** A table maps a dotted key to its text. */
export type Table = Readonly<Record<string, string>>;

export function flatten(groups: Readonly<Record<string, Readonly<Record<string, string>>>>): Table {
  const table: Record<string, string> = {};
  for (const [group, entries] of Object.entries(groups)) {
    for (const [name, text] of Object.entries(entries)) table[`${group}.${name}`] = text;
  }
  return table;
}

/**
 * Language code → table. Codes without a table show English. Tables loaded later are added here, and
 * the English one is completed by the views' texts (`loadViewTexts`).
 */
export const dictionary: Record<string, Table> = {
  en: flatten(en),
  fr: fr as Table,
  es: es as Table,
};

/** The tables that are loaded when their language is first chosen. */
export const laterTables: Readonly<Record<string, () => Promise<Table>>> = {
  de: () => import('./de').then((module) => flatten(module.de)),
};
