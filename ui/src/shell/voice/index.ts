export { useVoiceInput, type VoiceInput } from './useVoiceInput';
export { VoiceController, type VoiceInputs, type VoiceState } from './voiceController';
