export { useVoiceInput, type VoiceInput } from './useVoiceInput';
export { VoiceController, type VoiceInputs, type VoiceProblem, type VoiceState } from './voiceController';
export { VoiceButton, hasVoiceControls, type VoiceControls } from './VoiceButton';
