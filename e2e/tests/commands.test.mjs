import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchApp } from '../lib/app.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// The host's interface: every command of the table, whether the UI calls it or not.
const HOST_COMMANDS = [
  'spawn_shell', 'write_to_pty', 'read_from_pty', 'resize_pty', 'kill_shell', 'detach_terminal',
  'open_new_window', 'open_new_window_with_terminal', 'send_terminal_to_window', 'list_windows', 'exit_app',
  'init_project_dir', 'load_project_data', 'save_project_data', 'load_app_settings', 'save_app_settings',
  'list_assets', 'save_asset', 'rename_asset', 'delete_asset', 'read_file_bytes', 'write_text_file',
  'detect_tech_stack', 'open_file_external', 'check_app_installed', 'check_tool_installed', 'github_api',
  'list_ollama_models', 'read_zephra_status', 'write_zephra_status', 'start_voice_recognition',
  'stop_voice_recognition', 'list_whisper_models', 'delete_whisper_model', 'download_whisper_model',
];

/** The command names the UI's typed client calls. */
function clientCommands() {
  const source = fs.readFileSync(path.join(repo, 'ui/src/lib/commands.ts'), 'utf8');
  return [...source.matchAll(/\bcall<[^>]*>\(\s*'([a-z_]+)'/g)].map((match) => match[1]);
}

describe('command table', () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(() => app?.close());

  it('holds every host command and every command the UI calls', async () => {
    assert.equal(HOST_COMMANDS.length, 35);
    const names = [...new Set([...HOST_COMMANDS, ...clientCommands()])];
    assert.ok(names.length >= 35);
    for (const name of names) {
      // Arguments that are not an object are refused before the command runs, once it is found.
      const reply = await app.invoke(name, 'not an object');
      assert.deepEqual(
        reply,
        { ok: false, error: `invalid args for command \`${name}\`: the arguments must be a JSON object` },
        name,
      );
    }
  });
});
