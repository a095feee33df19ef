export { AssistantDock, type AssistantDockProps } from './AssistantDock';
