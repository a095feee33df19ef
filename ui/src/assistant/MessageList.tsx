import { useEffect, useRef } from 'react';
import { useTranslate } from '../shell/i18n';
import { AssistantMarkdown } from './AssistantMarkdown';
import type { Assistant } from './useAssistant';

/** The question whether a task goes to the coding agent, answered by its two buttons. */
function DelegationConfirm({ assistant }: { assistant: Assistant }) {
  const t = useTranslate();
  const confirmation = assistant.confirmation;
  if (!confirmation) return null;
  return (
    <div className="assistant-confirm" role="group" aria-label={t('delegation.confirm')} data-testid="delegation-confirm">
      <p className="assistant-confirm-question">{t('delegation.confirm')}</p>
      <dl>
        <dt>{t('delegation.task')}</dt>
        <dd data-testid="delegation-confirm-task">{confirmation.title}</dd>
        <dt>{t('delegation.agent')}</dt>
        <dd data-testid="delegation-confirm-agent">{confirmation.agent}</dd>
        <dt>{t('delegation.terminal')}</dt>
        <dd data-testid="delegation-confirm-terminal">{confirmation.terminal}</dd>
      </dl>
      <div className="assistant-confirm-buttons">
        <button type="button" className="button" onClick={() => assistant.answerConfirmation(false)} data-testid="delegation-dont-send">
          {t('delegation.dontSend')}
        </button>
        <button type="button" className="button primary" onClick={() => assistant.answerConfirmation(true)} data-testid="delegation-send">
          {t('delegation.send')}
        </button>
      </div>
    </div>
  );
}

/**
 * The conversation with what stands in its way (the local model server's problem, why the chat is
 * unavailable, a model without tools) and a pending delegation question. It follows its end.
 */
export function MessageList({ assistant, unavailableReason }: { assistant: Assistant; unavailableReason: string | null }) {
  const t = useTranslate();
  const area = useRef<HTMLDivElement>(null);

  // Whenever the messages change the view follows the end of the conversation.
  useEffect(() => {
    const element = area.current;
    if (element && typeof element.scrollTo === 'function') element.scrollTo({ top: element.scrollHeight, behavior: 'smooth' });
  }, [assistant.messages, assistant.confirmation]);

  const problem = assistant.ollamaProblem;
  return (
    <div className="assistant-messages" ref={area} data-testid="assistant-messages">
      {problem && (
        <p className="assistant-notice" role="status" data-testid="assistant-notice">
          {problem.kind === 'unreachable'
            ? t('assistantSetup.ollamaUnreachable', { url: problem.url })
            : t('assistantSetup.ollamaModelMissing', { model: problem.model, name: problem.model })}
        </p>
      )}
      {unavailableReason !== null && (
        <p className="assistant-unavailable" data-testid="assistant-unavailable">
          {unavailableReason}
        </p>
      )}
      {unavailableReason === null && assistant.messages.length === 0 && <p className="assistant-empty">{t('assistant.empty')}</p>}
      {assistant.messages.map((message) => (
        <div key={message.id} className={`assistant-message ${message.role}`} data-testid={`message-${message.role}`}>
          <div className="assistant-role">{message.role === 'user' ? t('assistant.you') : t('assistant.ai')}</div>
          {message.role === 'user' ? (
            <div className="assistant-text">{message.content}</div>
          ) : message.content ? (
            <AssistantMarkdown content={message.content} />
          ) : assistant.loading ? (
            <div className="typing-dots" aria-label="…">
              <span />
              <span />
              <span />
            </div>
          ) : (
            <div className="assistant-text">...</div>
          )}
        </div>
      ))}
      {assistant.toolsRefused && (
        <p className="assistant-notice" role="status" data-testid="assistant-no-tools">
          {t('settings.ollamaNoTools')}
        </p>
      )}
      <DelegationConfirm assistant={assistant} />
    </div>
  );
}
