export { SettingsView, type ModelCatalogue, type SettingsViewProps } from './SettingsView';
