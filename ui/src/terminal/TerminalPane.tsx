import { forwardRef, useEffect, useImperativeHandle, useLayoutEffect, useRef } from 'react';
import '@xterm/xterm/css/xterm.css';
import type { BufferMatch } from './bufferSearch';
import { TerminalPaneController, type FontSetting } from './terminalPaneController';

export interface TerminalPaneProps {
  terminalId: string;
  cwd?: string | null;
  visible: boolean;
  onFocus(): void;
  /** The session's shell runs: its first output arrived. */
  onReady?(): void;
  fontFamily?: FontSetting;
  fontSize?: FontSetting;
  /** Shown before the shell's first output: a restored tab's earlier output. */
  prelude?: string;
}

/** What the workspace may ask of a pane. */
export interface TerminalPaneHandle {
  focus(): void;
  writeData(text: string): void;
  detach(): void;
  reattach(): void;
  getBufferMatches(query: string, limit?: number): BufferMatch[];
  getMatchCount(query: string): number;
  searchHighlight(query: string): void;
  searchHighlightPrev(query: string): void;
  searchClear(): void;
  outputMark(): number;
  serialize(): string;
}

/** One terminal session on screen. It starts its shell on mount and kills it on unmount unless detached. */
export const TerminalPane = forwardRef<TerminalPaneHandle, TerminalPaneProps>(function TerminalPane(props, ref) {
  const { terminalId, cwd, visible, fontFamily, fontSize } = props;
  const element = useRef<HTMLDivElement>(null);
  const controller = useRef<TerminalPaneController | null>(null);
  const detached = useRef(false);
  // Callbacks and settings that outlive a render are read through this ref.
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });

  useEffect(() => {
    const current = new TerminalPaneController(element.current!, {
      terminalId,
      cwd,
      fontFamily: latest.current.fontFamily,
      fontSize: latest.current.fontSize,
      isVisible: () => latest.current.visible,
      onFocus: () => latest.current.onFocus(),
      onReady: () => latest.current.onReady?.(),
      prelude: latest.current.prelude,
    });
    if (detached.current) current.detach();
    controller.current = current;
    return () => {
      current.dispose();
      if (controller.current === current) controller.current = null;
    };
  }, [terminalId, cwd]);

  const shownBefore = useRef<{ visible: boolean; terminalId: string } | null>(null);
  useEffect(() => {
    const before = shownBefore.current;
    shownBefore.current = { visible, terminalId };
    if (before && visible && (!before.visible || before.terminalId !== terminalId)) controller.current?.shown();
  }, [visible, terminalId]);

  const fontsBefore = useRef({ fontFamily, fontSize });
  useEffect(() => {
    const before = fontsBefore.current;
    if (before.fontFamily === fontFamily && before.fontSize === fontSize) return;
    fontsBefore.current = { fontFamily, fontSize };
    controller.current?.setFont(fontFamily, fontSize);
  }, [fontFamily, fontSize]);

  useImperativeHandle(
    ref,
    () => ({
      focus: () => controller.current?.focus(),
      writeData: (text) => controller.current?.writeData(text),
      detach: () => {
        detached.current = true;
        controller.current?.detach();
      },
      reattach: () => {
        detached.current = false;
        controller.current?.reattach();
      },
      getBufferMatches: (query, limit = 5) => controller.current?.getBufferMatches(query, limit) ?? [],
      getMatchCount: (query) => controller.current?.getMatchCount(query) ?? 0,
      searchHighlight: (query) => controller.current?.searchHighlight(query),
      searchHighlightPrev: (query) => controller.current?.searchHighlightPrev(query),
      searchClear: () => controller.current?.searchClear(),
      outputMark: () => controller.current?.outputMark() ?? -1,
      serialize: () => controller.current?.serialize() ?? '',
    }),
    [],
  );

  return <div ref={element} className="terminal-pane" data-terminal-id={terminalId} style={visible ? undefined : { display: 'none' }} />;
});
