import { mount } from 'svelte';
import AppShell from './App/AppShell.svelte';
import './styles/global.css';

mount(AppShell, { target: document.getElementById('app')! });
