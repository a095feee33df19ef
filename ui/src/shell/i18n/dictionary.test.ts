import { beforeAll, describe, expect, it } from 'vitest';
import { dictionary } from './dictionary';
import { loadLanguage } from './language';

// German is loaded when first chosen; these checks cover it too.
beforeAll(() => loadLanguage('de'));

// The interface's key list, group by group, with the number of keys each group must have.
const KEY_LIST: [group: string, count: number, names: string][] = [
  ['app', 3, 'closeWarning, closeConfirm, waitingCount'],
  ['common', 11, 'create, cancel, delete, edit, save, close, back, next, title, rename, open'],
  ['sidebar', 6, 'terminal, roadmap, knowledge, openProject, newWindow, settings'],
  ['welcome', 9, 'title, subtitle, terminal, roadmap, knowledge, ai, openProject, emptyState, openFolder'],
  ['project', 9, 'choose, favorites, recent, projects, openFolder, removeFavorite, addFavorite, remove, selectFolder'],
  [
    'assistant',
    34,
    'title, clearChat, unpin, pin, close, empty, you, ai, send, abort, placeholder, voiceInput, phase, task, check, ' +
      'addKnowledge, prefixPhase, prefixTask, prefixCheck, prefixKnowledge, help, helpApp, helpAppPrompt, helpDelegation, ' +
      'helpDelegationPrompt, helpTerminal, helpTerminalPrompt, helpCodeAgent, helpCodeAgentPrompt, noProject, noApiKey, ' +
      'quickActions, commands, model',
  ],
  ['quick', 6, 'roadmap, roadmapPrompt, architecture, architecturePrompt, setupGuide, setupGuidePrompt'],
  [
    'roadmap',
    44,
    'title, confirmDelete, confirmCancel, addPhase, phasePlaceholder, addItem, deletePhase, deletePhaseConfirm, feature, ' +
      'task, bug, idea, doc, critical, high, medium, low, markAllDone, markAllUndone, setAllPriority, bulkActions, ' +
      'addSubtask, descriptionPlaceholder, linkDocument, linkedDocuments, noLinkedDocs, sort, sortManual, sortName, ' +
      'sortStatus, sortPriority, expandAll, collapseAll, showSubtasks, hideSubtasks, delegateToClaudeCode, delegateToAider, search, agentWaiting, type, priority, statusOpen, statusInProgress, statusDone',
  ],
  [
    'settings',
    89,
    'codeAgent, codeAgentProvider, codeAgentModel, codeAgentStatus, codeAgentInstalled, codeAgentNotInstalled, ' +
      'codeAgentInstall, codeAgentOllamaHint, codeAgentDesc, codeAgentNone, codeAgentStart, title, saved, version, appearance, mode, ' +
      'light, dark, auto, colorScheme, accentColor, backgroundColor, reset, terminal, commandBar, commandBarDesc, ' +
      'terminalFont, terminalFontSize, fontNotInstalled, aiAssistant, provider, apiKey, model, default, temperature, manual, ' +
      'voice, whisperProvider, localWhisper, connected, notConfigured, cloudBased, offline, whisperModel, whisperModelHint, ' +
      'whisperSmallDesc, whisperMediumDesc, whisperLargeDesc, downloadModel, deleteModel, active, language, ' +
      'claudeIntegration, claudeIntegrationDesc, ollamaUrl, writeContext, writeContextDesc, ollamaNoTools, ' +
      'customModelPlaceholder, customModelHint, tempNotSupported, shortcuts, shortcutSearch, shortcutNewTab, ' +
      'shortcutCloseTab, shortcutSplitV, shortcutSplitH, shortcutSidebar, shortcutNewWindow, shortcutUndo, shortcutRedo, ' +
      'shortcutVoice, shortcutBold, shortcutItalic, shortcutLink, ecosystem, ecosystemDesc, ecosystemMode, ecosystemLocal, ' +
      'ecosystemConnected, ecosystemLocalDesc, ecosystemConnectedDesc, openInLumivard, moltarUrl, notifications, notificationsDesc, ollamaNotRunning, lumivardMissing, whisperKeyPlaceholder',
  ],
  [
    'notes',
    37,
    'title, templateWizard, noDocuments, noFiles, emptyState, placeholder, images, allFiles, dropFiles, newDocument, ' +
      'importFile, openFile, embedInDoc, tabDocuments, tabFiles, viewList, viewGrid, zoomIn, zoomOut, zoomFit, colorLabel, ' +
      'sort, sortName, sortDate, sortType, selected, deleteSelected, deselectAll, favorites, addFavorite, removeFavorite, category, expandList, collapseList, loading, removeColor, pdfUnreadable',
  ],
  [
    'editor',
    14,
    'bold, italic, code, codeblock, list, checkbox, link, undo, redo, insertImage, editMode, splitMode, previewMode, keptBothVersions',
  ],
  ['preview', 7, 'webImage, loadImage, loadingImage, imageFailed, imageUnreadable, imageMissing, fileMissing'],
  ['categories', 7, 'overview, features, architecture, integrations, guides, design, notes'],
  ['docsSidePanel', 2, 'tabDocs, tabFiles'],
  [
    'terminal',
    25,
    'newTab, singleView, splitVertical, splitHorizontal, noTerminal, newTerminal, commandPlaceholder, selectView, ' +
      'swapPanes, moveToWindow, close, unsafeFolder, unsafeModel, unsafeOllamaUrl, moveFailed, activityRunning, ' +
      'activityWaiting, activityDone, activityRunningOf, activityWaitingOf, activityDoneOf, notifyWaiting, notifyDone, ' +
      'notifyFailed, searchTabs',
  ],
  [
    'search',
    16,
    'placeholder, noResults, terminal, document, task, phase, terminals, documents, tasks, phases, match, matches, noMatches, previous, next, close',
  ],
  ['wizard', 10, 'title, introTitle, introDesc, introStart, intro, projectType, techStack, notes, notesPlaceholder, generate'],
  ['context', 3, 'knowledge, roadmap, terminal'],
  ['assistantSetup', 2, 'ollamaUnreachable, ollamaModelMissing'],
  ['shell', 7, 'collapseSidebar, expandSidebar, dataUnusable, dataUnusableDetail, keepCopyAndReset, keepCopyAndRestore, copyFailed'],
  ['docsFiles', 1, 'importFailed'],
  [
    'delegation',
    14,
    'chooseAgent, unsafeSetting, noTerminal, confirm, task, agent, terminal, agentRuns, startsAgent, newTab, send, dontSend, sent, declined',
  ],
  [
    'voice',
    12,
    'start, stop, transcribing, noMicrophone, unavailable, noTranscriber, transcribeFailed, dismiss, unclaimed, insert, copy, insertWhere',
  ],
];

const keysOf = (lang: string) => Object.keys(dictionary[lang]).sort();
const markers = (text: string) => (text.match(/\{\w+\}/g) ?? []).sort();

describe('dictionary', () => {
  it('has exactly the listed keys in English', () => {
    const listed = KEY_LIST.flatMap(([group, count, names]) => {
      const keys = names.split(', ').map((name) => `${group}.${name}`);
      expect(keys, group).toHaveLength(count);
      return keys;
    });
    expect(keysOf('en')).toEqual([...listed].sort());
  });

  it('has the same keys in German as in English', () => {
    const en = keysOf('en');
    const de = keysOf('de');
    expect(
      en.filter((key) => !de.includes(key)),
      'missing in "de"',
    ).toEqual([]);
    expect(
      de.filter((key) => !en.includes(key)),
      'missing in "en"',
    ).toEqual([]);
  });

  it('keeps the same placeholders in every translation', () => {
    for (const lang of ['de', 'fr', 'es']) {
      for (const [key, text] of Object.entries(dictionary[lang])) {
        expect(markers(text), `${lang} ${key}`).toEqual(markers(dictionary.en[key]));
      }
    }
  });

  it('names no Command key: help texts take their keys from the key map', () => {
    for (const [lang, table] of Object.entries(dictionary)) {
      for (const [key, text] of Object.entries(table)) expect(text, `${lang} ${key}`).not.toMatch(/\bCmd\b|⌘/);
    }
  });

  it('has no empty text', () => {
    for (const [lang, table] of Object.entries(dictionary)) {
      for (const [key, text] of Object.entries(table)) expect(text.trim(), `${lang} ${key}`).not.toBe('');
    }
  });

  it('covers the nine navigation labels in French and Spanish', () => {
    const nine = [
      'assistant.placeholder',
      'assistant.title',
      'notes.title',
      'roadmap.title',
      'settings.title',
      'sidebar.knowledge',
      'sidebar.roadmap',
      'sidebar.settings',
      'sidebar.terminal',
    ];
    expect(keysOf('fr')).toEqual(nine);
    expect(keysOf('es')).toEqual(nine);
  });

  it('has every key that views build from a category, priority or sort mode', () => {
    const computed = [
      ...['overview', 'features', 'architecture', 'integrations', 'guides', 'design', 'notes'].map((c) => `categories.${c}`),
      ...['critical', 'high', 'medium', 'low'].map((p) => `roadmap.${p}`),
      ...['Manual', 'Name', 'Status', 'Priority'].map((m) => `roadmap.sort${m}`),
      ...['Name', 'Date', 'Type'].map((m) => `notes.sort${m}`),
    ];
    for (const key of computed) expect(dictionary.en, key).toHaveProperty([key]);
  });

  it('keeps the exact texts other code depends on', () => {
    // The prefixes are completed by the user, so the trailing space is part of the text.
    for (const lang of ['en', 'de']) {
      for (const key of ['prefixPhase', 'prefixTask', 'prefixCheck', 'prefixKnowledge']) {
        expect(dictionary[lang][`assistant.${key}`], `${lang} ${key}`).toMatch(/\S $/);
      }
    }
    expect(dictionary.en['roadmap.deletePhaseConfirm']).toBe('Delete phase "{name}" with {count} items?');
    expect(dictionary.en['notes.selected']).toBe('{count} selected');
  });
});
