#include "i18n/detail/messages.hpp"

namespace i18n {

// English templates are unique, so the lookup does not depend on the order of the rows. Every
// Italian template carries exactly the placeholders of its English row (a unit test holds the table
// to that).
const std::array<Message, kMessageCount> kMessages = {{
    Message{"A mod named “{name}” is already off; rename or remove one of its two copies in the "
            "mods folders",
            "Una mod di nome “{name}” è già disattivata; rinomina o togli una delle sue due copie "
            "nelle cartelle delle mod"},
    Message{"A mod named “{name}” is already on; rename or remove one of its two copies in the "
            "mods folders",
            "Una mod di nome “{name}” è già attiva; rinomina o togli una delle sue due copie nelle "
            "cartelle delle mod"},
    Message{"A preparation is already running", "Una preparazione è già in corso"},
    Message{"Already here ({path})", "Già presente ({path})"},
    Message{"Already installed", "Già installato"},
    Message{"Another preparation is running", "È in corso un'altra preparazione"},
    Message{"Base game to NSP", "Gioco base in NSP"},
    Message{"Cancelled", "Annullato"},
    Message{"Configuration not written: {e}", "Configurazione non scritta: {e}"},
    Message{"Configuring the engine", "Configurazione del motore"},
    Message{"Copied {files}", "Copiati {files}"},
    Message{"Copying the keys", "Copia delle chiavi"},
    Message{"Decompressing and checking SHA-256", "Decompressione e verifica SHA-256"},
    Message{"Quorvan room", "Stanza Quorvan"},
    Message{"Download interrupted: {e}", "Download interrotto: {e}"},
    Message{"Download of {url} failed: {e}", "Download di {url} non riuscito: {e}"},
    Message{"Downloading from Corvalis: {done} of {total} MB",
            "Download da Corvalis: {done} di {total} MB"},
    Message{"Emulator engine not found", "Motore Emulatore non trovato"},
    Message{"Extra content", "Contenuti aggiuntivi"},
    Message{"Firmware not installed yet ({e}): run the preparation again",
            "Firmware non ancora installato ({e}): rifai la preparazione"},
    Message{"Firmware not installed yet: run the preparation again",
            "Firmware non ancora installato: rifai la preparazione"},
    Message{"Frame generation requested but Lossless.dll was not found: starting without it",
            "Generazione di fotogrammi richiesta ma Lossless.dll non trovato: avvio senza"},
    Message{"Game already recompiled for this engine version",
            "Gioco già ricompilato per questa versione del motore"},
    Message{"Game files into the engine's folder", "File del gioco nella cartella del motore"},
    Message{"Game files not prepared for the Native engine: {e}",
            "File del gioco non preparati per il motore Nativo: {e}"},
    Message{"Game recompiled and verified", "Gioco ricompilato e verificato"},
    Message{"Game, keys and firmware for Ryujinx Corvalis",
            "Gioco, chiavi e firmware per Ryujinx Corvalis"},
    Message{"Installed", "Installato"},
    Message{"Installing", "Installazione"},
    Message{"Installing the firmware", "Installazione del firmware"},
    Message{"Invalid answer from the lobby: {e}", "Risposta della lobby non valida: {e}"},
    Message{"Invalid driver name (4-20 characters: letters, digits, space, . _ -)",
            "Nome pilota non valido (4-20 caratteri: lettere, cifre, spazio, . _ -)"},
    Message{"Invalid name", "Nome non valido"},
    Message{"Lossless.dll not copied: {e}", "Lossless.dll non copiato: {e}"},
    Message{"NVIDIA DLSS for this PC", "NVIDIA DLSS per questo PC"},
    Message{"Native engine", "Motore Nativo"},
    Message{"No .nca files found in the firmware", "Nessun file .nca trovato nel firmware"},
    Message{"No DLC", "Nessun DLC"},
    Message{"No UPnP router found: open the port by hand or use a VPN",
            "Nessun router UPnP trovato: apri la porta a mano o usa una VPN"},
    Message{"No title id in {file}", "Nessun title id in {file}"},
    Message{"On Linux the DLSS plugin is set up with plugins/dlss/install-linux.sh from Lumenforge",
            "Su Linux il plugin DLSS si installa con plugins/dlss/install-linux.sh di Lumenforge"},
    Message{"On Linux the Native engine is not downloaded by the app yet: extract the AppImage of "
            "Lumenforge v{version} (Lumenforge-x86_64.AppImage --appimage-extract) and copy the "
            "extracted folder to {dir}",
            "Su Linux il motore Nativo non si scarica ancora dall'app: estrai l'AppImage di "
            "Lumenforge v{version} (Lumenforge-x86_64.AppImage --appimage-extract) e copia la "
            "cartella estratta in {dir}"},
    Message{"Online rooms are only available with the Emulator engine",
            "Le stanze online sono disponibili solo con il motore Emulatore"},
    Message{"Lumenforge v{version} downloaded from GitHub",
            "Lumenforge v{version} scaricato da GitHub"},
    Message{"Quorvan cannot start", "Quorvan non può avviarsi"},
    Message{"Quorvan is already running with this data folder: {path}",
            "Quorvan è già in esecuzione con questa cartella dati: {path}"},
    Message{"Quorvan's page stopped working", "La pagina di Quorvan ha smesso di funzionare"},
    Message{"Quorvan's page stopped working several times within a minute, so Quorvan closes "
            "with this message. Its log is at {path}",
            "La pagina di Quorvan ha smesso di funzionare più volte in un minuto, quindi Quorvan "
            "si chiude con questo messaggio. Il suo log è in {path}"},
    Message{"Recompilation failed: {reason}", "Ricompilazione non riuscita: {reason}"},
    Message{"Recompiling the game (Native engine)", "Ricompilazione del gioco (motore Nativo)"},
    Message{"Room server (quorvan-room) not found", "Server stanze (quorvan-room) non trovato"},
    Message{"Ryujinx Corvalis", "Ryujinx Corvalis"},
    Message{"Ryujinx Corvalis did not start: {e}", "Ryujinx Corvalis non si è avviato: {e}"},
    Message{"Ryujinx Corvalis is not on this PC yet: set it up from the Online page",
            "Ryujinx Corvalis non è ancora su questo PC: installalo dalla pagina Online"},
    Message{"Solid compression: converted to NSP once",
            "Compressione solida: convertito in NSP una volta sola"},
    Message{"Several mods are shown as “{name}”; rename them in the mods folders so that each "
            "shows a name of its own",
            "Più mod appaiono come “{name}”; rinominale nelle cartelle delle mod perché ognuna "
            "mostri un nome suo"},
    Message{"Split-screen patch not applied: {e}", "Patch schermo diviso non applicata: {e}"},
    Message{"The Native engine comes first", "Prima serve il motore Nativo"},
    Message{"The Native engine is not on this PC: run the preparation again",
            "Il motore Nativo non è su questo PC: rifai la preparazione"},
    Message{"The Ryujinx Corvalis archive has no Ryujinx executable",
            "L'archivio di Ryujinx Corvalis non contiene l'eseguibile Ryujinx"},
    Message{"The base game (0100152000022000) is missing.",
            "Manca il gioco base (0100152000022000)."},
    Message{"The data folder cannot be locked: {path} ({e}). Start Quorvan again; if this keeps "
            "happening, move the data folder to another disk.",
            "La cartella dati non si può bloccare: {path} ({e}). Avvia di nuovo Quorvan; se "
            "succede ancora, sposta la cartella dati su un altro disco."},
    Message{"The data folder {path} cannot be used: its path is too long ({length} bytes). The "
            "folders and files Quorvan makes in it would pass the {system} bytes the system "
            "allows; the data folder's path may have at most {limit} bytes.",
            "La cartella dati {path} non si può usare: il suo percorso è troppo lungo ({length} "
            "byte). Le cartelle e i file che Quorvan vi crea supererebbero i {system} byte "
            "consentiti dal sistema; il percorso della cartella dati può avere al massimo {limit} "
            "byte."},
    Message{"The data folder's lock file cannot be opened: {path} ({e}). Remove it, or give it "
            "to the user who runs Quorvan, then start Quorvan again.",
            "Il file di blocco della cartella dati non si può aprire: {path} ({e}). Eliminalo, o "
            "assegnalo all'utente che avvia Quorvan, poi avvia di nuovo Quorvan."},
    Message{"The data folder's lock file is not a regular file: {path}. Move it away or remove "
            "it, then start Quorvan again.",
            "Il file di blocco della cartella dati non è un file normale: {path}. Spostalo altrove "
            "o eliminalo, poi avvia di nuovo Quorvan."},
    Message{"The download stalled for {s} seconds: check the connection and try again",
            "Download fermo da {s} secondi: controlla la connessione e riprova"},
    Message{"The engine closed right away (code {c}). See System > Latest engine messages.",
            "Il motore si è chiuso subito (codice {c}). Controlla Sistema > Ultimi messaggi del "
            "motore."},
    Message{"The engine closed with code {c}", "Il motore si è chiuso con codice {c}"},
    Message{"The engine did not start: {e}", "Avvio del motore fallito: {e}"},
    Message{"The engine stopped: the keys are older than the firmware (code 6)",
            "Il motore si è fermato: le chiavi sono più vecchie del firmware (codice 6)"},
    Message{"The folder does not exist", "La cartella non esiste"},
    Message{"The folder {path} cannot be created: it links to {target}, which is missing. The "
            "disk it is on may not be connected.",
            "La cartella {path} non si può creare: rimanda a {target}, che manca. Il disco su cui "
            "si trova potrebbe non essere collegato."},
    Message{"The folder {path} cannot be created: its path is too long ({length} bytes, more "
            "than the {limit} the system allows).",
            "La cartella {path} non si può creare: il suo percorso è troppo lungo ({length} byte, "
            "più dei {limit} consentiti dal sistema)."},
    Message{"The folder {path} cannot be created: something that is not a folder is in its "
            "place. Move it away or remove it.",
            "La cartella {path} non si può creare: al suo posto c'è qualcosa che non è una "
            "cartella. Spostalo altrove o eliminalo."},
    Message{"The folder {path} cannot be created: the name {name} in its path is too long "
            "({length} bytes, more than the {limit} the system allows).",
            "La cartella {path} non si può creare: il nome {name} nel suo percorso è troppo lungo "
            "({length} byte, più dei {limit} consentiti dal sistema)."},
    Message{"The folder {path} cannot be created: {e}",
            "La cartella {path} non si può creare: {e}"},
    Message{"The folder {path} cannot be entered: {e}",
            "Non si può entrare nella cartella {path}: {e}"},
    Message{"The folder {path} cannot be opened: {part} cannot be entered: {e}",
            "La cartella {path} non si può aprire: non si può entrare in {part}: {e}"},
    Message{"The game files are not ready", "I file del gioco non sono pronti"},
    Message{"The game is already running", "Il gioco è già in esecuzione"},
    Message{"The game is already starting", "Il gioco si sta già avviando"},
    Message{"The game is not prepared yet: run the preparation again",
            "Il gioco non è ancora preparato: rifai la preparazione"},
    Message{"The game is not recompiled for the Native engine yet: run the preparation again",
            "Il gioco non è ancora ricompilato per il motore Nativo: rifai la preparazione"},
    Message{"The lobby cannot be reached: {e}", "Lobby non raggiungibile: {e}"},
    Message{"The room server did not start: {e}", "Server stanze non avviato: {e}"},
    Message{"The router refused to open the port: {e}",
            "Il router ha rifiutato l'apertura della porta: {e}"},
    Message{"The update (0100152000022800) is missing: 4.0.1 is needed.",
            "Manca l'aggiornamento (0100152000022800): serve la 4.0.1."},
    Message{"Translating the ARM64 code to C and compiling",
            "Traduzione del codice ARM64 in C e compilazione"},
    Message{"UDP port {port} opened on the router (UPnP)",
            "Porta {port} UDP aperta sul router (UPnP)"},
    Message{"UPnP is off: friends outside your home network need the port opened by hand",
            "UPnP disattivato: gli amici fuori casa devono aprire la porta a mano"},
    Message{"Unknown component: {name}", "Componente sconosciuto: {name}"},
    Message{"Unpacking", "Estrazione"},
    Message{"Update to NSP", "Aggiornamento in NSP"},
    Message{"Version {version}: Quorvan is tuned for 4.0.1 (the Native engine accepts only 3.0.4 "
            "and 4.0.1)",
            "Versione {version}: Quorvan è tarato sulla 4.0.1 (il motore Nativo accetta solo 3.0.4 "
            "e 4.0.1)"},
    Message{"Wait for the preparation to finish", "Aspetta la fine della preparazione"},
    Message{"{e}. The game still works with FSR.", "{e}. Il gioco funziona lo stesso con FSR."},
    Message{"{file} is being written by another process",
            "{file} è in scrittura da parte di un altro processo"},
    Message{"{n} packages", "{n} pacchetti"},
    Message{"{total} NCA files installed", "{total} file NCA installati"},
    Message{"{url}: received {done} bytes instead of {size}",
            "{url}: ricevuti {done} byte invece di {size}"},
    Message{"{url}: the downloaded file does not match (SHA-256 {got})",
            "{url}: il file scaricato non corrisponde (SHA-256 {got})"},
}};

}  // namespace i18n
