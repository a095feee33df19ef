import { BookOpen, Bot, ListChecks, Loader2, Mic } from 'lucide-react';
import type { CSSProperties } from 'react';
import { useTranslate } from '../shell/i18n';
import { shortcutKeys } from '../shell/keys';
import type { VoiceInput } from '../shell/voice';

export interface ToolSidebarProps {
  assistantOpen: boolean;
  onAssistant(): void;
  hasProject: boolean;
  sidePanel: 'tasks' | 'docs' | null;
  onSidePanel(panel: 'tasks' | 'docs'): void;
  voice: Pick<VoiceInput, 'isRecording' | 'isTranscribing' | 'audioLevel' | 'toggleRecording'>;
}

/** The narrow bar at the window's right edge: the assistant, the two side panels and voice input. */
export function ToolSidebar({ assistantOpen, onAssistant, hasProject, sidePanel, onSidePanel, voice }: ToolSidebarProps) {
  const t = useTranslate();
  const level = voice.isRecording ? Math.min(1, Math.max(0, voice.audioLevel)) : 0;
  return (
    <nav className="assistant-sidebar" data-testid="assistant-sidebar">
      <button
        type="button"
        className={`tool-button${assistantOpen ? ' active' : ''}`}
        title={t('assistant.title')}
        aria-label={t('assistant.title')}
        aria-pressed={assistantOpen}
        onClick={onAssistant}
        data-testid="tool-assistant"
      >
        <Bot size={20} />
      </button>
      <button
        type="button"
        className={`tool-button${sidePanel === 'tasks' ? ' active' : ''}`}
        title={t('sidebar.roadmap')}
        aria-label={t('sidebar.roadmap')}
        disabled={!hasProject}
        onClick={() => onSidePanel('tasks')}
        data-testid="tool-tasks"
      >
        <ListChecks size={20} />
      </button>
      <button
        type="button"
        className={`tool-button${sidePanel === 'docs' ? ' active' : ''}`}
        title={t('sidebar.knowledge')}
        aria-label={t('sidebar.knowledge')}
        disabled={!hasProject}
        onClick={() => onSidePanel('docs')}
        data-testid="tool-docs"
      >
        <BookOpen size={20} />
      </button>
      <div className="assistant-sidebar-spacer" />
      <button
        type="button"
        className={`tool-button voice-button${voice.isRecording ? ' recording' : ''}${voice.isTranscribing ? ' transcribing' : ''}`}
        title={`${t('assistant.voiceInput')} (${shortcutKeys('voice')})`}
        aria-label={t('assistant.voiceInput')}
        aria-pressed={voice.isRecording}
        disabled={voice.isTranscribing}
        // The text goes where the focus is, so pressing the button must not take it.
        onMouseDown={(event) => event.preventDefault()}
        onClick={() => void voice.toggleRecording()}
        style={{ '--voice-level': level } as CSSProperties}
        data-testid="tool-voice"
      >
        {voice.isTranscribing ? <Loader2 size={20} className="spin" /> : <Mic size={20} />}
      </button>
    </nav>
  );
}
