import { ChevronDown, ChevronRight } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useTranslate, type TranslationKey } from '../shell/i18n';
import { shortcutKeys } from '../shell/keys';

const HELP_CHIPS: [label: TranslationKey, prompt: TranslationKey][] = [
  ['assistant.helpApp', 'assistant.helpAppPrompt'],
  ['assistant.helpDelegation', 'assistant.helpDelegationPrompt'],
  ['assistant.helpTerminal', 'assistant.helpTerminalPrompt'],
  ['assistant.helpCodeAgent', 'assistant.helpCodeAgentPrompt'],
];
/** The window's keys on this platform, for the help prompts that name them. */
const helpKeys = () => ({
  newTab: shortcutKeys('newTab'),
  closeTab: shortcutKeys('closeTab'),
  splitVertical: shortcutKeys('splitVertical'),
  splitHorizontal: shortcutKeys('splitHorizontal'),
});
const COMMAND_CHIPS: [label: TranslationKey, prompt: TranslationKey][] = [
  ['quick.roadmap', 'quick.roadmapPrompt'],
  ['quick.architecture', 'quick.architecturePrompt'],
  ['quick.setupGuide', 'quick.setupGuidePrompt'],
];
const PREFIX_CHIPS: [label: TranslationKey, prefix: TranslationKey][] = [
  ['assistant.phase', 'assistant.prefixPhase'],
  ['assistant.task', 'assistant.prefixTask'],
  ['assistant.check', 'assistant.prefixCheck'],
  ['assistant.addKnowledge', 'assistant.prefixKnowledge'],
];

function ChipGroup({
  label,
  children,
  testId,
  initiallyOpen = false,
}: {
  label: string;
  children: ReactNode;
  testId: string;
  initiallyOpen?: boolean;
}) {
  const [open, setOpen] = useState(initiallyOpen);
  return (
    <div className="chip-group" data-testid={testId}>
      <button type="button" className="chip-group-toggle" aria-expanded={open} onClick={() => setOpen((value) => !value)}>
        {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        {label}
      </button>
      {open && <div className="chips">{children}</div>}
    </div>
  );
}

/**
 * Ready-made requests: help and command chips send their prompt at once, quick actions put a prefix
 * into the input for the user to finish.
 */
export function ChipBar({ send, applyPrefix }: { send(text: string): void; applyPrefix(prefix: string): void }) {
  const t = useTranslate();
  return (
    <div className="assistant-chips">
      <ChipGroup label={t('assistant.help')} testId="chips-help">
        {HELP_CHIPS.map(([label, prompt]) => (
          <button key={label} type="button" className="chip" onClick={() => send(t(prompt, helpKeys()))}>
            {t(label)}
          </button>
        ))}
      </ChipGroup>
      <ChipGroup label={t('assistant.commands')} testId="chips-commands">
        {COMMAND_CHIPS.map(([label, prompt]) => (
          <button key={label} type="button" className="chip" onClick={() => send(t(prompt))}>
            {t(label)}
          </button>
        ))}
      </ChipGroup>
      <ChipGroup label={t('assistant.quickActions')} testId="chips-quick" initiallyOpen>
        {PREFIX_CHIPS.map(([label, prefix]) => (
          <button key={label} type="button" className="chip" onClick={() => applyPrefix(t(prefix))}>
            {t(label)}
          </button>
        ))}
      </ChipGroup>
    </div>
  );
}
