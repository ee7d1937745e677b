// The whole interface walked in Malay: no visible text may stay Indonesian.
import { walkTests } from './i18n-walk.mjs';

walkTests('ms');
