// The conversation and its panel, loaded together when the assistant is first opened. Once mounted
// it stays (hidden while the panel is closed), so a reply goes on and the conversation is kept.
import { AssistantPanel, type AssistantPanelProps } from './AssistantPanel';
import { useAssistant, type AssistantInputs } from './useAssistant';

export function AssistantChat({ inputs, ...panel }: Omit<AssistantPanelProps, 'assistant'> & { inputs: AssistantInputs }) {
  const assistant = useAssistant(inputs);
  return <AssistantPanel assistant={assistant} {...panel} />;
}
