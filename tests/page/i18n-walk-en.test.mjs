// The whole interface walked in English: no visible text may stay Indonesian.
import { walkTests } from './i18n-walk.mjs';

walkTests('en');
