// The assistant's own two-language texts: what the model is told about its tools, the messages
// of applied tool calls and the follow-up after them. German for "de", English for every other code.

const LANGUAGE_NAMES: Readonly<Record<string, string>> = {
  en: 'English',
  de: 'Deutsch',
  fr: 'Français',
  es: 'Español',
  it: 'Italiano',
  pt: 'Português',
  nl: 'Nederlands',
  ja: '日本語',
  zh: '中文',
  ko: '한국어',
  ru: 'Русский',
};

/** The name the system prompt gives for the reply language. */
export function languageName(code: string): string {
  return Object.hasOwn(LANGUAGE_NAMES, code) ? LANGUAGE_NAMES[code] : 'English';
}

export const isGerman = (code: string) => code === 'de';

export const TOOL_DESCRIPTIONS = {
  en: {
    addPhase: 'Creates a new phase in the roadmap',
    phaseName: 'Name of the phase (e.g. "MVP", "Phase 2", "Testing")',
    updatePhase: 'Renames an existing phase',
    phaseId: 'Phase ID',
    newName: 'New name',
    deletePhase: 'Deletes a phase and all its items',
    addItem: 'Creates a new item (task, feature, bug, idea, doc) in a phase',
    itemTitle: 'Title of the item',
    itemPhaseId: 'ID of the phase where the item will be created',
    itemType: 'Type of the item',
    itemPriority: 'Priority',
    itemDescription: 'Optional description',
    parentId: 'ID of a parent item for subtasks (optional)',
    toggleItem: 'Cycles the item status: open → in_progress → done → open',
    itemId: 'Item ID',
    updateItem: 'Updates title, type or priority of an item',
    newTitle: 'New title',
    newType: 'New type',
    newPriority: 'New priority',
    newDescription: 'New description',
    deleteItem: 'Deletes an item from the roadmap',
    addNote: 'Creates a new document in the knowledge base',
    noteTitle: 'Title of the document',
    noteContent: 'Markdown content',
    noteCategory: 'Category',
    updateNote: 'Updates title or content of a document',
    noteId: 'Document ID',
    newNoteTitle: 'New title',
    newNoteContent: 'New markdown content',
    deleteNote: 'Deletes a document from the knowledge base',
    delegateTask: 'Delegates a task to Claude Code in the terminal for implementation',
    delegateItemId: 'ID of the task to delegate',
  },
  de: {
    addPhase: 'Erstellt eine neue Phase in der Roadmap',
    phaseName: 'Name der Phase (z.B. "MVP", "Phase 2", "Testing")',
    updatePhase: 'Benennt eine bestehende Phase um',
    phaseId: 'ID der Phase',
    newName: 'Neuer Name',
    deletePhase: 'Löscht eine Phase und alle zugehörigen Items',
    addItem: 'Erstellt ein neues Item (Task, Feature, Bug, Idee, Doku) in einer Phase',
    itemTitle: 'Titel des Items',
    itemPhaseId: 'ID der Phase, in der das Item erstellt wird',
    itemType: 'Typ des Items',
    itemPriority: 'Priorität',
    itemDescription: 'Optionale Beschreibung',
    parentId: 'ID eines Parent-Items für Subtasks (optional)',
    toggleItem: 'Wechselt den Item-Status zyklisch: open → in_progress → done → open',
    itemId: 'ID des Items',
    updateItem: 'Aktualisiert Titel, Typ oder Priorität eines Items',
    newTitle: 'Neuer Titel',
    newType: 'Neuer Typ',
    newPriority: 'Neue Priorität',
    newDescription: 'Neue Beschreibung',
    deleteItem: 'Löscht ein Item aus der Roadmap',
    addNote: 'Erstellt ein neues Dokument in der Wissensdatenbank',
    noteTitle: 'Titel des Dokuments',
    noteContent: 'Markdown-Inhalt',
    noteCategory: 'Kategorie',
    updateNote: 'Aktualisiert Titel oder Inhalt eines Dokuments',
    noteId: 'ID des Dokuments',
    newNoteTitle: 'Neuer Titel',
    newNoteContent: 'Neuer Markdown-Inhalt',
    deleteNote: 'Löscht ein Dokument aus der Wissensdatenbank',
    delegateTask: 'Delegiert einen Task an Claude Code im Terminal zur Umsetzung',
    delegateItemId: 'ID des Tasks der delegiert werden soll',
  },
} as const;

export type DescriptionKey = keyof (typeof TOOL_DESCRIPTIONS)['en'];

export const RESULT_MESSAGES = {
  en: {
    phaseCreated: (name: string, id: string) => `Phase "${name}" created (id: ${id})`,
    phaseRenamed: (name: string) => `Phase renamed to "${name}"`,
    phaseDeleted: 'Phase deleted',
    itemCreated: (title: string) => `Item "${title}" created`,
    itemToggled: 'Item status changed (open → in_progress → done)',
    itemUpdated: 'Item updated',
    itemDeleted: 'Item deleted',
    noteCreated: (title: string) => `Document "${title}" created`,
    noteUpdated: 'Document updated',
    noteDeleted: 'Document deleted',
    unknown: (name: string) => `Unknown command: ${name}`,
    delegationDeclined: (title: string, agent: string) => `The user chose not to send task "${title}" to ${agent}`,
    delegationFailed: (title: string, reason: string) => `Task "${title}" was not sent: ${reason}`,
    error: 'Error: ',
    followUpHeading: 'Tool results:',
    followUpRequest: 'If there are remaining items to create, use the tools now. Otherwise briefly confirm what was done.',
  },
  de: {
    phaseCreated: (name: string, id: string) => `Phase "${name}" erstellt (id: ${id})`,
    phaseRenamed: (name: string) => `Phase umbenannt zu "${name}"`,
    phaseDeleted: 'Phase gelöscht',
    itemCreated: (title: string) => `Item "${title}" erstellt`,
    itemToggled: 'Item-Status geändert (open → in_progress → done)',
    itemUpdated: 'Item aktualisiert',
    itemDeleted: 'Item gelöscht',
    noteCreated: (title: string) => `Dokument "${title}" erstellt`,
    noteUpdated: 'Dokument aktualisiert',
    noteDeleted: 'Dokument gelöscht',
    unknown: (name: string) => `Unbekannter Befehl: ${name}`,
    delegationDeclined: (title: string, agent: string) => `Der Benutzer hat entschieden, den Task "${title}" nicht an ${agent} zu senden`,
    delegationFailed: (title: string, reason: string) => `Task "${title}" wurde nicht gesendet: ${reason}`,
    error: 'Fehler: ',
    followUpHeading: 'Tool-Ergebnisse:',
    followUpRequest: 'Falls noch Items erstellt werden müssen, verwende jetzt die Tools. Ansonsten bestätige kurz was gemacht wurde.',
  },
};

export const descriptionsFor = (code: string) => TOOL_DESCRIPTIONS[isGerman(code) ? 'de' : 'en'];
export const messagesFor = (code: string) => RESULT_MESSAGES[isGerman(code) ? 'de' : 'en'];
