// The views and panels of the active project, wired to the window's project store.
import { useSyncExternalStore, type ComponentProps } from 'react';
import type { DelegationOutcome } from '../agents/delegation';
import type { Project } from '../project';
import type { ProjectStoreApi } from '../project/useProjectStore';
import type { TerminalActivityStore } from '../terminal/activity/activityStore';
import { DataNotice, DocsView, MarkdownPreview, TasksSidePanel, TasksView, type RenderedSignal } from './lazyViews';
import type { RoutedVoice } from './voiceRouting';

type Item = Project['items'][number];

/** The Tasks view of the active project. */
export function ProjectTasksView({
  store,
  project,
  voice,
  codeAgent,
  onDelegate,
  externalSearchQuery,
  onRendered,
}: RenderedSignal & {
  store: ProjectStoreApi;
  project: Project;
  voice: RoutedVoice;
  codeAgent: string;
  onDelegate: (item: Item) => Promise<DelegationOutcome>;
  externalSearchQuery?: string;
}) {
  return (
    <TasksView
      phases={project.phases}
      items={project.items}
      notes={project.notes}
      projectPath={project.path}
      onAddItem={store.addItem}
      onToggleItem={store.toggleItem}
      onSetItemStatus={store.setItemStatus}
      onDeleteItem={store.deleteItem}
      onUpdateItem={store.updateItem}
      onAddPhase={store.addPhase}
      onUpdatePhase={store.updatePhase}
      onDeletePhase={store.deletePhase}
      onLinkItemToNote={store.linkItemToNote}
      onUnlinkItemFromNote={store.unlinkItemFromNote}
      onUpdateNote={store.updateNote}
      onReorderItems={store.reorderItems}
      onReorderPhases={store.reorderPhases}
      voice={voice}
      onDelegateToTerminal={onDelegate}
      codeAgent={codeAgent}
      externalSearchQuery={externalSearchQuery}
      renderPreview={(content) => <MarkdownPreview content={content} projectPath={project.path} />}
      onRendered={onRendered}
    />
  );
}

/**
 * The Docs view of the active project. The main one (`main`) opens documents asked for from outside
 * and imports files dropped on the window; the one in a split pane does neither.
 */
export function ProjectDocsView({
  store,
  project,
  voice,
  main,
  documentToOpen,
  onDocumentOpened,
  onRendered,
}: RenderedSignal & {
  store: ProjectStoreApi;
  project: Project;
  voice: RoutedVoice;
  main: boolean;
  documentToOpen?: string | null;
  onDocumentOpened?(): void;
}) {
  return (
    <DocsView
      notes={project.notes}
      projectPath={project.path}
      onAddNote={store.addNote}
      onUpdateNote={store.updateNote}
      onDeleteNote={store.deleteNote}
      voice={voice}
      selectedNoteId={main ? documentToOpen : null}
      onSelectedNoteHandled={main ? onDocumentOpened : undefined}
      assetColors={project.assetColors}
      onUpdateAssetColor={store.updateAssetColor}
      assetFavorites={project.assetFavorites}
      onToggleAssetFavorite={store.toggleAssetFavorite}
      importsWindowDrops={main}
      onRendered={onRendered}
    />
  );
}

/** Shown in place of the project's views while its data file cannot be used. */
export function ProjectDataNotice({ store, project, error }: { store: ProjectStoreApi; project: Project; error: string }) {
  return (
    <DataNotice
      projectPath={project.path}
      error={error}
      onKeepCopyAndReset={store.backUpAndResetData}
      // Offered while this window still holds the project's data from before the file broke.
      onRestoreWindowCopy={project.phases.length + project.items.length + project.notes.length > 0 ? store.restoreWindowCopy : undefined}
    />
  );
}

/** The Tasks side panel, told which delegated items have an agent waiting in its terminal. */
export function TasksSidePanelWithAgents({
  activity,
  ...props
}: Omit<ComponentProps<typeof TasksSidePanel>, 'waitingItemIds'> & { activity: TerminalActivityStore }) {
  const waitingItemIds = useSyncExternalStore(activity.subscribe, activity.waitingItems);
  return <TasksSidePanel {...props} waitingItemIds={waitingItemIds} />;
}
