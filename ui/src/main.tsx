import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BootPage } from './BootPage';
import './shell/settings/theme.css';
import './index.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <BootPage />
  </StrictMode>,
);
